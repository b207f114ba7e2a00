ECHO OFF
REM RIVEDIT.BAT: personalise a reply with RIVETON, then edit it.
REM
REM Name this batch file as the reply editor of your mail reader. The
REM reader calls it with the path of the reply file, which it has just
REM written with the message you answer in it. RIVETON frames that
REM message under a line that names its writer; your editor then opens
REM the reply, and you write beneath the frame. The reader calls it on
REM every edit: from the second on, RIVETON finds the reply personalised
REM already, says so and leaves it as it is. The editor opens whatever
REM RIVETON's errorlevel (RIVETON.DOC, section 5, shows how to test it).
REM
REM Put the directory that holds RIVETON.COM on the first line below, and
REM your own editor on the second.
C:\RIVETON\RIVETON.COM %1
EDIT %1
