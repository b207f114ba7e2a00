ECHO OFF
REM RIVEDIT.BAT: edit a reply, then personalise it with RIVETON.
REM
REM Name this batch file as the reply editor of your mail reader. The
REM reader calls it with the path of the reply file, which this batch
REM hands first to your editor and then to RIVETON.
REM
REM Put your own editor on the first line below, and the directory
REM that holds RIVETON.COM on the second.
EDIT %1
C:\RIVETON\RIVETON.COM %1
