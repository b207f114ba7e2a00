// platform/posix/paths.cpp: where the services' full paths lead on the host: the one
// drive and its current directory, the rules of names, the resolver and the locator.
#include "platform/posix/paths.h"

#include <dirent.h>
#include <errno.h>
#include <linux/magic.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "platform/posix/large_arrays.h"

namespace platform::posix {
namespace {

bool SameIgnoringCase(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (Raised(a[i]) != Raised(b[i])) return false;
  }
  return true;
}

bool Exists(const char* host) {
  struct stat status {};
  return lstat(host, &status) == 0;
}

// Puts in place of the name at host[start..] (NUL-ended) the entry of its directory
// that it names: the name as given, else raised to capitals, else the first entry in
// byte order that equals it without regard to case. Only the last lists the
// directory. Left as given when none exists; false then.
bool ResolveName(char* host, size_t start) {
  size_t length = strlen(host + start);
  if (Exists(host)) return true;
  char given[NAME_MAX + 1];
  memcpy(given, host + start, length + 1);
  bool raisedDiffers = false;
  for (size_t i = start; i < start + length; ++i) {
    raisedDiffers = raisedDiffers || Raised(host[i]) != host[i];
    host[i] = Raised(host[i]);
  }
  if (raisedDiffers && Exists(host)) return true;

  host[start > 1 ? start - 1 : start] = 0;
  DIR* directory = opendir(start > 1 ? host : "/");
  char best[NAME_MAX + 1] = "";
  if (directory != nullptr) {
    while (dirent* entry = readdir(directory)) {
      if (strlen(entry->d_name) != length || !SameIgnoringCase(entry->d_name, given, length))
        continue;
      if (best[0] == 0 || strcmp(entry->d_name, best) < 0) strcpy(best, entry->d_name);
    }
    closedir(directory);
  }
  if (start > 1) host[start - 1] = '/';
  memcpy(host + start, best[0] != 0 ? best : given, length + 1);
  return best[0] != 0 && Exists(host);
}

// The host path of the full path's names ("C:\MAIL\R" to "/home/ann/Mail/r"), each
// resolved in its directory as it is added; `found` says whether every name was.
FileCondition HostPathOf(const char* fullPath, char* host, bool& found) {
  size_t length = 1;
  host[0] = '/';
  host[1] = 0;
  found = true;
  const char* at = fullPath + 2;
  while (*at != 0) {
    while (*at == '\\') ++at;
    const char* start = at;
    while (*at != 0 && *at != '\\') ++at;
    size_t nameLength = static_cast<size_t>(at - start);
    if (nameLength == 0) break;
    if (nameLength > NAME_MAX || length + 1 + nameLength >= PATH_MAX)
      return FileCondition::InvalidName;
    if (length > 1) host[length++] = '/';
    memcpy(host + length, start, nameLength);
    host[length + nameLength] = 0;
    if (found) found = ResolveName(host, length);
    length += nameLength;
  }
  return FileCondition::None;
}

// The last answer: a full path and the host path it resolved to.
struct Answer {
  bool valid = false;
  char fullPath[PATH_MAX] = {};
  char host[PATH_MAX] = {};
};
LARGE_ARRAY constinit Answer answer;
LARGE_ARRAY constinit char unresolved[PATH_MAX] = {};  // a path that names nothing (yet)

// Copies a text that fits PATH_MAX bytes with its NUL.
void CopyPath(char* to, const char* from) {
  memcpy(to, from, strlen(from) + 1);
}

// What a run's walk of a path needs of its host: the kernel's rule for links in
// sticky world-writable directories (fs.protected_symlinks), applied whatever the
// machine sets it to. A link is followed only when its owner is the runner or the
// directory's owner, or when the directory is not both sticky and world-writable:
// otherwise anyone who may add to /tmp could lead another user's run, or root's, to
// any file of theirs.
bool MayFollowLink(int directory, const struct stat& link) {
  if (link.st_uid == geteuid()) return true;
  struct stat holder {};
  if (fstat(directory, &holder) != 0) return false;
  constexpr mode_t SHARED = S_ISVTX | S_IWOTH;
  if ((holder.st_mode & SHARED) != SHARED) return true;
  return holder.st_uid == link.st_uid;
}

// Whether the directory is in /proc, whose links (/proc/self/fd/0) name no path that
// a walk could take: only the host follows them.
bool InProcessFileSystem(int directory) {
  struct statfs system {};
  return fstatfs(directory, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// A name on the way to the last one that is not there is a missing directory.
FileCondition ConditionOnTheWay(int error) {
  FileCondition condition = ConditionOfError(error, FileStep::Opening);
  return condition == FileCondition::FileNotFound ? FileCondition::PathNotFound : condition;
}

// A directory reached as a place only, opened for reading where the user may.
int Readable(int directory) {
  int readable = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (readable < 0) return directory;
  close(directory);
  return readable;
}

// The names still to take, links' targets put in front of them as they are met.
class Walk {
 public:
  explicit Walk(const char* host) { CopyPath(rest_, host); }

  // The next name into `name`; false when none is left. `last` tells whether it is
  // the path's last.
  bool NextName(char* name, bool& last) {
    while (*at_ == '/') ++at_;
    if (*at_ == 0) return false;
    const char* start = at_;
    while (*at_ != 0 && *at_ != '/') ++at_;
    size_t length = static_cast<size_t>(at_ - start);
    if (length > NAME_MAX) length = NAME_MAX;  // names were checked; a target's may not be
    memcpy(name, start, length);
    name[length] = 0;
    const char* after = at_;
    while (*after == '/') ++after;
    last = *after == 0;
    return true;
  }

  // The link's target in place of the link; false when the whole no longer fits.
  bool PutInFront(const char* target) {
    size_t targetLength = strlen(target);
    size_t restLength = strlen(at_);
    if (targetLength + 1 + restLength >= sizeof rest_) return false;
    char joined[PATH_MAX];
    memcpy(joined, target, targetLength);
    joined[targetLength] = '/';
    memcpy(joined + targetLength + 1, at_, restLength + 1);
    memcpy(rest_, joined, targetLength + 1 + restLength + 1);
    at_ = rest_;
    return true;
  }

 private:
  char rest_[PATH_MAX];
  const char* at_ = rest_;
};

// Takes the names of the host path one by one from the root, each in the directory
// the one before it opened, never through a link by the host's own reading: a link is
// followed only as MayFollowLink allows, its target walked from the directory that
// holds the link. The last name is opened with `flags`.
class PathWalk {
 public:
  explicit PathWalk(const char* host) : names_(host) {}
  PathWalk(const PathWalk&) = delete;
  PathWalk& operator=(const PathWalk&) = delete;
  ~PathWalk() {
    if (directory_ >= 0) close(directory_);
    if (linkDirectory_ >= 0) close(linkDirectory_);
  }

  FileCondition To(int flags, Located& located) {
    directory_ = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory_ < 0) return ConditionOfError(errno, FileStep::Opening);
    FileCondition condition = FileCondition::None;
    char name[NAME_MAX + 1];
    bool last = false;
    while (condition == FileCondition::None) {
      if (!names_.NextName(name, last)) return FileCondition::FileNotFound;
      if (last) {
        int fd = openat(directory_, name, flags | O_NOFOLLOW);
        if (fd >= 0) {
          located.fd = fd;
          CopyPath(located.name, name);
          located.directory = Readable(directory_);
          directory_ = -1;
          return FileCondition::None;
        }
        if (errno != ELOOP)
          return ReachedThroughALink(ConditionOfError(errno, FileStep::Opening), flags, located);
      }
      condition = Step(name, last);
    }
    return ReachedThroughALink(condition, flags, located);
  }

 private:
  // Into the directory `name`, or along the link `name`.
  FileCondition Step(const char* name, bool last) {
    if (!last && strcmp(name, ".") == 0) return FileCondition::None;
    if (!last) {
      // A directory, as nearly every name on the way is, in one call.
      int next = openat(directory_, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next >= 0) {
        close(directory_);
        directory_ = next;
        return FileCondition::None;
      }
      if (errno != ENOTDIR) return ConditionOnTheWay(errno);
    }
    int next = openat(directory_, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return ConditionOnTheWay(errno);
    struct stat status {};
    if (fstat(next, &status) != 0) {
      int error = errno;
      close(next);
      return ConditionOfError(error, FileStep::Opening);
    }
    if (S_ISDIR(status.st_mode) && !last) {
      close(directory_);
      directory_ = next;
      return FileCondition::None;
    }
    if (!S_ISLNK(status.st_mode)) {
      close(next);
      return FileCondition::PathNotFound;
    }
    bool absolute = false;
    FileCondition condition = Follow(next, status, absolute);
    close(next);
    if (condition != FileCondition::None) return condition;
    if (last) {
      if (linkDirectory_ >= 0) close(linkDirectory_);
      linkDirectory_ = dup(directory_);
      CopyPath(linkName_, name);
    }
    if (!absolute) return FileCondition::None;
    close(directory_);
    directory_ = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    return directory_ >= 0 ? FileCondition::None : ConditionOfError(errno, FileStep::Opening);
  }

  // The target of the link open on `link` in place of its name, where this runner may
  // follow it.
  FileCondition Follow(int link, const struct stat& status, bool& absolute) {
    constexpr int MOST_LINKS = 40;  // as many as the host follows in one path
    if (!MayFollowLink(directory_, status)) return FileCondition::AccessDenied;
    if (++links_ > MOST_LINKS) return ConditionOfError(ELOOP, FileStep::Opening);
    char target[PATH_MAX];
    ssize_t length = readlinkat(link, "", target, sizeof target - 1);
    if (length <= 0) return ConditionOfError(length < 0 ? errno : ENOENT, FileStep::Opening);
    target[length] = 0;
    if (!names_.PutInFront(target)) return FileCondition::InvalidName;
    absolute = target[0] == '/';
    return FileCondition::None;
  }

  // A last name reached through a link whose target is not there is a missing file,
  // as the host reads the path; a link of /proc's is the host's to follow, and the
  // file it leads to has no directory of the run's.
  FileCondition ReachedThroughALink(FileCondition condition, int flags, Located& located) {
    if (linkDirectory_ < 0) return condition;
    if (condition == FileCondition::PathNotFound) condition = FileCondition::FileNotFound;
    if (condition == FileCondition::AccessDenied || !InProcessFileSystem(linkDirectory_))
      return condition;
    int fd = openat(linkDirectory_, linkName_, flags);
    if (fd < 0) return ConditionOfError(errno, FileStep::Opening);
    located.fd = fd;
    return FileCondition::None;
  }

  Walk names_;
  int directory_ = -1;
  int linkDirectory_ = -1;  // where the last link met at the last name lies
  char linkName_[NAME_MAX + 1] = "";
  int links_ = 0;
};

}  // namespace

char Raised(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 32) : byte;
}

FileCondition ToHostPath(const char* fullPath, const char*& hostPath) {
  if (!((fullPath[0] == 'C' || fullPath[0] == 'c') && fullPath[1] == ':'))
    return FileCondition::InvalidDrive;
  if (strlen(fullPath) >= PATH_MAX) return FileCondition::InvalidName;
  if (answer.valid && strcmp(answer.fullPath, fullPath) == 0) {
    hostPath = answer.host;
    return FileCondition::None;
  }
  bool found = false;
  FileCondition condition = HostPathOf(fullPath, unresolved, found);
  if (condition != FileCondition::None) return condition;
  hostPath = unresolved;
  if (!found) return FileCondition::None;
  CopyPath(answer.fullPath, fullPath);
  CopyPath(answer.host, unresolved);
  answer.valid = true;
  hostPath = answer.host;
  return FileCondition::None;
}

void ForgetResolvedPath() {
  answer.valid = false;
}

const char* LastNameOf(const char* host) {
  const char* slash = strrchr(host, '/');
  return slash == nullptr ? host : slash + 1;
}

void DirectoryOf(const char* host, char* directory) {
  const char* slash = strrchr(host, '/');
  size_t length = slash == nullptr || slash == host ? 1 : static_cast<size_t>(slash - host);
  memcpy(directory, slash == nullptr ? "/" : host, length);
  directory[length] = 0;
}

FileCondition ConditionAtPath(int error, const char* host, FileStep step) {
  if (error != ENOENT) return ConditionOfError(error, step);
  char directory[PATH_MAX];
  DirectoryOf(host, directory);
  struct stat status {};
  bool directoryThere = stat(directory, &status) == 0 && S_ISDIR(status.st_mode);
  return directoryThere ? FileCondition::FileNotFound : FileCondition::PathNotFound;
}

FileCondition LocateFile(const char* host, int flags, Located& located) {
  located = Located{};
  PathWalk walk(host);
  return walk.To(flags, located);
}

}  // namespace platform::posix

namespace platform {

// The host has one drive, C:, whose root is / and whose current directory is the
// working directory. A name holds any byte but the separators and NUL; the services
// still refuse the bytes below 20h and the wildcards in the reply's path.
FileNameRules NameRules() {
  return FileNameRules{true, PATH_MAX + 1, NAME_MAX, false, ""};
}

char CurrentDrive() {
  return 'C';
}

bool CurrentDirectory(char drive, char* target, int capacity, int& length) {
  if (drive != 'C' && drive != 'c') return false;
  char directory[PATH_MAX];
  if (getcwd(directory, sizeof directory) == nullptr) return false;
  const char* at = directory[0] == '/' ? directory + 1 : directory;
  int size = static_cast<int>(strlen(at));
  if (size > capacity) return false;
  for (int i = 0; i < size; ++i) target[i] = at[i] == '/' ? '\\' : at[i];
  length = size;
  return true;
}

}  // namespace platform
