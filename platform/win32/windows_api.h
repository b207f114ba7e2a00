// platform/win32/windows_api.h: the Windows API for the back end's sources, included
// before anything else. windows.h names its own CreateFile and DeleteFile as macros,
// which would rename the platform's functions of those names; they are taken away.
// ReadFile and WriteFile are the platform's too: the host's are called as ::ReadFile.
#pragma once

#include <windows.h>

#undef CreateFile
#undef DeleteFile
