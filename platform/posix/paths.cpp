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

// Whether the directory is in /proc, whose links (/proc/PID/cwd, /proc/self/fd/0) lead
// to what a process holds, which their text does not name for a process in another
// mount namespace, or once a name was changed: only the host follows them.
bool InProcessFileSystem(int directory) {
  struct statfs system {};
  return fstatfs(directory, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

bool IsDirectory(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

// A directory reached as a place only, opened for reading where the user may.
int Readable(int directory) {
  int readable = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (readable < 0) return directory;
  close(directory);
  return readable;
}

constexpr int MOST_LINKS = 40;  // as many as the host follows in one path

// The text of each link being walked, one a level of links within links.
LARGE_ARRAY constinit char linkTexts[MOST_LINKS][PATH_MAX];

// The names still to take, as the host takes them: the path's own, and in front of
// the rest the text of each link met, as a piece of its own. Each piece fits PATH_MAX,
// however long they are together.
class RemainingNames {
 public:
  explicit RemainingNames(const char* host) { at_[0] = host; }

  struct Taken {
    bool any = false;        // false when no name is left
    bool last = false;       // the last name of all
    bool directory = false;  // the last, with a separator after it: it names a directory
    int error = 0;           // a name longer than a name may be
  };

  // The next name into `name`.
  Taken NextName(char* name) {
    Taken taken;
    while (*Skipped(at_[depth_]) == 0) {
      if (depth_ == 0) return taken;
      --depth_;  // the link's text is walked: on with the piece that named the link
    }
    const char* start = Skipped(at_[depth_]);
    const char* end = start;
    while (*end != 0 && *end != '/') ++end;
    at_[depth_] = end;
    size_t length = static_cast<size_t>(end - start);
    if (length > NAME_MAX) {
      taken.error = ENAMETOOLONG;
      return taken;
    }
    memcpy(name, start, length);
    name[length] = 0;
    taken.any = true;
    taken.last = true;
    for (int piece = 0; piece <= depth_; ++piece) {
      taken.last = taken.last && *Skipped(at_[piece]) == 0;
      taken.directory = taken.directory || *at_[piece] == '/';
    }
    taken.directory = taken.last && taken.directory;
    return taken;
  }

  // The text of the link open on `link` as the next piece: 0, or the host's error.
  int PutInFront(int link, bool& absolute) {
    if (depth_ == MOST_LINKS) return ELOOP;
    char* text = linkTexts[depth_];
    ssize_t length = readlinkat(link, "", text, PATH_MAX);
    if (length < 0) return errno;
    if (length == 0) return ENOENT;
    if (length == PATH_MAX) return ENAMETOOLONG;
    text[length] = 0;
    at_[++depth_] = text;
    absolute = text[0] == '/';
    return 0;
  }

  // Whether every name of the path itself is taken: what is missing now is the file,
  // not its directory.
  bool AtTheLastName() const { return *Skipped(at_[0]) == 0; }

 private:
  static const char* Skipped(const char* at) {
    while (*at == '/') ++at;
    return at;
  }

  const char* at_[MOST_LINKS + 1] = {};  // where each piece goes on
  int depth_ = 0;
};

// Takes the names of the host path one by one from the root, each in the directory
// the one before it opened, never through a link by the host's own reading: a link is
// followed only as MayFollowLink allows, its text walked from the directory that holds
// the link; a link in /proc is followed by the host. The last name is opened with
// `flags`. Where the walk fails it fails as the host's own open of the path would.
class PathWalk {
 public:
  explicit PathWalk(const char* host) : names_(host) {}
  PathWalk(const PathWalk&) = delete;
  PathWalk& operator=(const PathWalk&) = delete;
  ~PathWalk() {
    if (directory_ >= 0) close(directory_);
  }

  FileCondition To(int flags, Located& located) {
    int error = Walked(flags, located);
    if (error == 0) return FileCondition::None;
    if (error != ENOENT) return ConditionOfError(error, FileStep::Opening);
    // As ConditionAtPath reads the host's own error for the whole path: a missing file
    // once the path's directory is there, whatever link's text the name came from.
    return names_.AtTheLastName() ? FileCondition::FileNotFound : FileCondition::PathNotFound;
  }

 private:
  // 0 once `located` holds the file, else the host's error.
  int Walked(int flags, Located& located) {
    directory_ = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory_ < 0) return errno;
    char name[NAME_MAX + 1];
    for (;;) {
      RemainingNames::Taken taken = names_.NextName(name);
      if (taken.error != 0) return taken.error;
      if (!taken.any) return OpenByTheHost(".", flags, located);  // a link to "/"
      int error = taken.last ? Opened(name, flags, taken.directory, located) : Into(name);
      if (error == FOLLOWED || (error == 0 && !taken.last)) continue;
      return error;
    }
  }

  static constexpr int FOLLOWED = -1;  // a link's text is to be walked next

  // The last name opened: 0, FOLLOWED for a link, or the host's error.
  int Opened(const char* name, int flags, bool directory, Located& located) {
    int fd = openat(directory_, name, flags | O_NOFOLLOW);
    if (fd >= 0) {
      if (directory && !IsDirectory(fd)) {
        close(fd);
        return ENOTDIR;
      }
      located.fd = fd;
      CopyPath(located.name, name);
      located.directory = Readable(directory_);
      directory_ = -1;
      return 0;
    }
    // A link refuses O_NOFOLLOW: ELOOP, or ENOTDIR where a directory was asked for.
    if (errno != ELOOP && !(errno == ENOTDIR && (flags & O_DIRECTORY) != 0)) return errno;
    if (InProcessFileSystem(directory_))
      return OpenByTheHost(name, flags | (directory ? O_DIRECTORY : 0), located);
    return Along(name);
  }

  // Into the directory `name` on the way: 0, FOLLOWED for a link, or the host's error.
  int Into(const char* name) {
    if (strcmp(name, ".") == 0) return 0;
    // A directory, as nearly every name on the way is, in one call.
    int next = openat(directory_, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno != ENOTDIR) return errno;
    if (next < 0 && !InProcessFileSystem(directory_)) return Along(name);
    if (next < 0) {
      // A link of /proc's, or no directory: the host tells, by following it.
      if (++links_ > MOST_LINKS) return ELOOP;
      next = openat(directory_, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (next < 0) return errno;
    }
    close(directory_);
    directory_ = next;
    return 0;
  }

  // The link `name`, where this runner may follow it: FOLLOWED with its text in front
  // of the rest, ENOTDIR for what is no link.
  int Along(const char* name) {
    int link = openat(directory_, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) return errno;
    struct stat status {};
    int error = fstat(link, &status) != 0 ? errno : 0;
    bool absolute = false;
    if (error == 0 && !S_ISLNK(status.st_mode)) error = ENOTDIR;
    if (error == 0 && !MayFollowLink(directory_, status)) error = EACCES;
    if (error == 0 && ++links_ > MOST_LINKS) error = ELOOP;
    if (error == 0) error = names_.PutInFront(link, absolute);
    close(link);
    if (error != 0) return error;
    if (absolute) {
      close(directory_);
      directory_ = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (directory_ < 0) return errno;
    }
    return FOLLOWED;
  }

  // The file the host reaches from the directory by `name`, links followed: it has
  // no directory of the run's.
  int OpenByTheHost(const char* name, int flags, Located& located) {
    if (strcmp(name, ".") != 0 && ++links_ > MOST_LINKS) return ELOOP;
    int fd = openat(directory_, name, flags);
    if (fd < 0) return errno;
    located.fd = fd;
    return 0;
  }

  RemainingNames names_;
  int directory_ = -1;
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
