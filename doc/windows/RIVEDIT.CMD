@ECHO OFF
REM RIVEDIT.CMD: personalise a reply with RIVETON, then edit it.
REM
REM Name this file as the reply editor of your mail reader. The reader
REM calls it with the path of the reply file: RIVETON.EXE, from the
REM folder of this file, personalises the reply, and your editor then
REM opens that same file, whatever RIVETON found. A path with blanks
REM works quoted or not: the whole command line is the path, as
REM RIVETON.EXE takes it.
REM
REM When RIVETON fails (errorlevel 2 or more), its message stays on the
REM screen until you press Enter; then the editor opens. This file ends
REM with the editor's errorlevel, which the reader judges; RIVETON's own
REM is shown in the line that waits for Enter.
REM
REM The editor is Notepad, unless the variable EDITOR names another:
REM   SET EDITOR="C:\Program Files\My Editor\MYEDIT.EXE"
REM or put your own in place of notepad below.
SETLOCAL
IF NOT DEFINED EDITOR SET EDITOR=notepad
REM The path as RIVETON.EXE joins its words: quotes dropped, one blank
REM between words, none before or after. (Unquoted here: the quotes of a
REM quoted path keep its "&" and brackets from cmd.)
SET REPLY=%*
IF DEFINED REPLY SET "REPLY=%REPLY:"=%"
:JOIN
IF NOT DEFINED REPLY GOTO USAGE
IF "%REPLY:~0,1%"==" " SET "REPLY=%REPLY:~1%" & GOTO JOIN
IF "%REPLY:~-1%"==" " SET "REPLY=%REPLY:~0,-1%" & GOTO JOIN
IF NOT "%REPLY:  = %"=="%REPLY%" SET "REPLY=%REPLY:  = %" & GOTO JOIN
REM A path that begins with "-" is no option, to RIVETON or to the editor.
IF "%REPLY:~0,1%"=="-" SET "REPLY=.\%REPLY%"
"%~dp0RIVETON.EXE" "%REPLY%"
IF ERRORLEVEL 2 SET /P ENTER=RIVEDIT: RIVETON ended with errorlevel %ERRORLEVEL%; press Enter to edit the reply.
%EDITOR% "%REPLY%"
EXIT /B %ERRORLEVEL%
:USAGE
ECHO Usage: RIVEDIT reply-file
EXIT /B 2
