@ECHO OFF
REM RIVEDIT.CMD: personalise a reply with RIVETON, then edit it.
REM
REM Name this file as the reply editor of your mail reader. The reader
REM calls it with the path of the reply file: RIVETON.EXE, from the
REM folder of this file, personalises the reply, and your editor then
REM opens it, whatever RIVETON found. Paths with blanks are fine.
REM
REM The editor is Notepad, unless the variable EDITOR names another:
REM   SET EDITOR="C:\Program Files\My Editor\MYEDIT.EXE"
REM or put your own in place of notepad below.
SETLOCAL
IF NOT DEFINED EDITOR SET EDITOR=notepad
IF "%~1"=="" (
  ECHO Usage: RIVEDIT reply-file
  EXIT /B 2
)
"%~dp0RIVETON.EXE" "%~1"
%EDITOR% "%~1"
