// platform/win32/protection.cpp: what guards a file on Windows, its security
// descriptor and its attributes, given to the file that replaces it.
//
// Only what differs is set. Where the host derives the descriptor from something
// coarser (Wine from a Unix mode), a descriptor set again would be taken back to that
// coarser form and widen what it granted; one that already agrees is left alone.
#include "platform/win32/protection.h"

#include "platform/win32/conditions.h"

namespace platform::win32 {
namespace {

constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                  FILE_ATTRIBUTE_TEMPORARY;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr SECURITY_INFORMATION OWNER_AND_GROUP =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION;

// Two ACLs of at most 64 KiB each (an ACL's size is 16 bits), two SIDs and the header.
struct Descriptor {
  alignas(8) unsigned char bytes[2 * 65536 + 1024];
};
Descriptor originalDescriptor;
Descriptor replacementDescriptor;

// The privilege that reading and setting a SACL takes, enabled when the run holds it.
bool MaySetAuditing() {
  static int known = 0;  // 1 yes, -1 no
  if (known != 0) return known > 0;
  known = -1;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (LookupPrivilegeValueW(nullptr, SE_SECURITY_NAME, &privileges.Privileges[0].Luid) &&
      AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
      GetLastError() == ERROR_SUCCESS) {
    known = 1;
  }
  CloseHandle(token);
  return known > 0;
}

bool Read(HANDLE file, SECURITY_INFORMATION parts, Descriptor& descriptor) {
  DWORD needed = 0;
  return GetKernelObjectSecurity(file, parts, descriptor.bytes, sizeof descriptor.bytes, &needed) !=
         0;
}

bool SameSid(PSID a, PSID b) {
  if (a == nullptr || b == nullptr) return a == b;
  return EqualSid(a, b) != 0;
}

bool SameAcl(BOOL aPresent, PACL a, BOOL bPresent, PACL b) {
  if (aPresent != bPresent) return false;
  if (a == nullptr || b == nullptr) return a == b;
  return a->AclSize == b->AclSize && __builtin_memcmp(a, b, a->AclSize) == 0;
}

SECURITY_DESCRIPTOR_CONTROL ControlOf(PSECURITY_DESCRIPTOR descriptor) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  return control;
}

// The parts of the two descriptors that differ.
SECURITY_INFORMATION Differences(PSECURITY_DESCRIPTOR a, PSECURITY_DESCRIPTOR b,
                                 SECURITY_INFORMATION parts) {
  SECURITY_INFORMATION differ = 0;
  PSID aSid = nullptr;
  PSID bSid = nullptr;
  BOOL defaulted = FALSE;
  GetSecurityDescriptorOwner(a, &aSid, &defaulted);
  GetSecurityDescriptorOwner(b, &bSid, &defaulted);
  if (!SameSid(aSid, bSid)) differ |= OWNER_SECURITY_INFORMATION;
  GetSecurityDescriptorGroup(a, &aSid, &defaulted);
  GetSecurityDescriptorGroup(b, &bSid, &defaulted);
  if (!SameSid(aSid, bSid)) differ |= GROUP_SECURITY_INFORMATION;

  SECURITY_DESCRIPTOR_CONTROL changed = ControlOf(a) ^ ControlOf(b);
  BOOL aPresent = FALSE;
  BOOL bPresent = FALSE;
  PACL aAcl = nullptr;
  PACL bAcl = nullptr;
  GetSecurityDescriptorDacl(a, &aPresent, &aAcl, &defaulted);
  GetSecurityDescriptorDacl(b, &bPresent, &bAcl, &defaulted);
  if (!SameAcl(aPresent, aAcl, bPresent, bAcl) ||
      (changed & (SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED)) != 0) {
    differ |= DACL_SECURITY_INFORMATION;
  }
  GetSecurityDescriptorSacl(a, &aPresent, &aAcl, &defaulted);
  GetSecurityDescriptorSacl(b, &bPresent, &bAcl, &defaulted);
  if (!SameAcl(aPresent, aAcl, bPresent, bAcl) ||
      (changed & (SE_SACL_PROTECTED | SE_SACL_AUTO_INHERITED)) != 0) {
    differ |= SACL_SECURITY_INFORMATION;
  }
  return differ & parts;
}

// The parts given one call at a time: the DACL must take, the others where allowed.
FileCondition Give(HANDLE replacement, SECURITY_INFORMATION differ) {
  PSECURITY_DESCRIPTOR wanted = originalDescriptor.bytes;
  if ((differ & DACL_SECURITY_INFORMATION) != 0 &&
      !SetKernelObjectSecurity(replacement, DACL_SECURITY_INFORMATION, wanted)) {
    return FileCondition::AccessDenied;
  }
  if ((differ & OWNER_AND_GROUP) != 0 &&
      !SetKernelObjectSecurity(replacement, differ & OWNER_AND_GROUP, wanted) &&
      (differ & GROUP_SECURITY_INFORMATION) != 0) {
    SetKernelObjectSecurity(replacement, GROUP_SECURITY_INFORMATION, wanted);
  }
  if ((differ & SACL_SECURITY_INFORMATION) != 0)
    SetKernelObjectSecurity(replacement, SACL_SECURITY_INFORMATION, wanted);
  return FileCondition::None;
}

FileCondition KeepSecurity(HANDLE original, HANDLE replacement, bool& changed) {
  // A file system that keeps no security descriptors (FAT) has none to give.
  DWORD features = 0;
  if (GetVolumeInformationByHandleW(replacement, nullptr, 0, nullptr, nullptr, &features, nullptr,
                                    0) &&
      (features & FILE_PERSISTENT_ACLS) == 0) {
    return FileCondition::None;
  }
  SECURITY_INFORMATION parts = OWNER_AND_GROUP | DACL_SECURITY_INFORMATION;
  DWORD auditing = 0;
  if (MaySetAuditing()) {
    parts |= SACL_SECURITY_INFORMATION;
    auditing = ACCESS_SYSTEM_SECURITY;
  }
  // Handles of their own with the rights the descriptor takes; neither reads nor
  // writes the file, so neither meets the share modes of its other handles.
  HANDLE from = ReOpenFile(original, READ_CONTROL | auditing, SHARE_ALL, 0);
  if (from == INVALID_HANDLE_VALUE && auditing != 0) {
    parts &= ~SACL_SECURITY_INFORMATION;
    auditing = 0;
    from = ReOpenFile(original, READ_CONTROL, SHARE_ALL, 0);
  }
  if (from == INVALID_HANDLE_VALUE) return ConditionOfError(GetLastError(), FileStep::Closing);
  HANDLE to =
      ReOpenFile(replacement, READ_CONTROL | WRITE_DAC | WRITE_OWNER | auditing, SHARE_ALL, 0);
  if (to == INVALID_HANDLE_VALUE) {
    parts &= ~OWNER_AND_GROUP;
    to = ReOpenFile(replacement, READ_CONTROL | WRITE_DAC | auditing, SHARE_ALL, 0);
  }
  FileCondition condition = FileCondition::AccessDenied;
  if (to != INVALID_HANDLE_VALUE && Read(from, parts, originalDescriptor) &&
      Read(to, parts, replacementDescriptor)) {
    SECURITY_INFORMATION differ =
        Differences(originalDescriptor.bytes, replacementDescriptor.bytes, parts);
    changed = changed || differ != 0;
    condition = Give(to, differ);
  }
  CloseHandle(from);
  if (to != INVALID_HANDLE_VALUE) CloseHandle(to);
  return condition;
}

}  // namespace

FileCondition KeepProtection(HANDLE original, HANDLE replacement, bool& changed) {
  changed = false;
  BY_HANDLE_FILE_INFORMATION information{};
  BY_HANDLE_FILE_INFORMATION now{};
  if (!GetFileInformationByHandle(original, &information) ||
      !GetFileInformationByHandle(replacement, &now)) {
    return ConditionOfError(GetLastError(), FileStep::Closing);
  }
  // Made read-only while the run worked: its owner wants it kept as it is.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
    return FileCondition::AccessDenied;
  constexpr DWORD GIVEN = KEPT_ATTRIBUTES | FILE_ATTRIBUTE_ARCHIVE;
  DWORD wanted = (information.dwFileAttributes & KEPT_ATTRIBUTES) | FILE_ATTRIBUTE_ARCHIVE;
  if ((now.dwFileAttributes & GIVEN) != wanted) {
    FILE_BASIC_INFO basic{};  // times of 0 stay as they are
    basic.FileAttributes = wanted;
    if (!SetFileInformationByHandle(replacement, FileBasicInfo, &basic, sizeof basic))
      return ConditionOfError(GetLastError(), FileStep::Closing);
    changed = true;
  }
  return KeepSecurity(original, replacement, changed);
}

namespace {

// A SID as large as any.
struct Sid {
  alignas(8) unsigned char bytes[SECURITY_MAX_SID_SIZE];
};

// The owner of the file, read through a handle that may read its descriptor.
bool ReadOwner(HANDLE file, Sid& owner) {
  alignas(8) unsigned char descriptor[sizeof(SECURITY_DESCRIPTOR) + 2 * SECURITY_MAX_SID_SIZE];
  DWORD needed = 0;
  PSID sid = nullptr;
  BOOL defaulted = FALSE;
  return GetKernelObjectSecurity(file, OWNER_SECURITY_INFORMATION, descriptor, sizeof descriptor,
                                 &needed) &&
         GetSecurityDescriptorOwner(descriptor, &sid, &defaulted) && sid != nullptr &&
         CopySid(sizeof owner.bytes, owner.bytes, sid);
}

// The run's user, and the owner its token gives what it makes (an administrator's
// files belong to the Administrators group); false when the token cannot tell.
bool ReadRunner(Sid& user, Sid& owner) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  alignas(8) unsigned char information[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD needed = 0;
  bool known =
      GetTokenInformation(token, TokenUser, information, sizeof information, &needed) &&
      CopySid(sizeof user.bytes, user.bytes,
              reinterpret_cast<TOKEN_USER*>(information)->User.Sid) &&
      GetTokenInformation(token, TokenOwner, information, sizeof information, &needed) &&
      CopySid(sizeof owner.bytes, owner.bytes, reinterpret_cast<TOKEN_OWNER*>(information)->Owner);
  CloseHandle(token);
  return known;
}

}  // namespace

bool OwnedByRunnerOr(HANDLE file, HANDLE other) {
  DWORD features = 0;
  if (GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &features, nullptr, 0) &&
      (features & FILE_PERSISTENT_ACLS) == 0) {
    return true;
  }
  static Sid user;
  static Sid runnersFiles;
  static int runnerKnown = 0;  // 1 yes, -1 no
  if (runnerKnown == 0) runnerKnown = ReadRunner(user, runnersFiles) ? 1 : -1;
  Sid owner;
  if (!ReadOwner(file, owner)) return false;
  if (runnerKnown > 0 &&
      (EqualSid(owner.bytes, user.bytes) || EqualSid(owner.bytes, runnersFiles.bytes)))
    return true;
  // The anonymous logon is nobody's account: Wine gives it every Unix user but the one
  // it runs as, so it tells no owner from another.
  Sid othersOwner;
  return other != INVALID_HANDLE_VALUE && !IsWellKnownSid(owner.bytes, WinAnonymousSid) &&
         ReadOwner(other, othersOwner) && EqualSid(owner.bytes, othersOwner.bytes);
}

}  // namespace platform::win32
