ECHO OFF
REM RIVEDIT.BAT: personalise a reply with RIVETON, then edit it.
REM
REM Name this batch file as the reply editor of your mail reader. The
REM reader calls it with the path of the reply file, which it has just
REM written with the message you answer in it. RIVETON frames that
REM message under a line that names its writer; your editor then opens
REM the reply, and you write beneath the frame. The reader calls it on
REM every edit: from the second on, RIVETON finds the reply personalised
REM already, says so and leaves it as it is.
REM
REM When RIVETON fails (errorlevel 2 or more), its line stays on the
REM screen until you press a key; then the editor opens the reply all
REM the same. The batch file ends with the editor's errorlevel;
REM RIVETON.DOC, section 5, shows how to see RIVETON's own.
REM
REM Put the directory that holds RIVETON.COM on the first line below,
REM and your own editor in place of EDIT on the last line.
C:\RIVETON\RIVETON.COM %1
IF ERRORLEVEL 2 PAUSE
EDIT %1
