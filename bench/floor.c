/* bench/floor.c: the least a safe replacement of a reply must do, as a whole process:
 * read the reply whole, write bytes of the personalised reply's size to a new file
 * created exclusively beside it, flush that file to the disk, rename it over the reply
 * and flush the directory, so that the new name survives a power cut. It parses
 * nothing; the benchmark measures RIVETON against it.
 *
 *   riveton_floor REPLY SIZE
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int Fail(const char* what) {
  perror(what);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s REPLY SIZE\n", argv[0]);
    return 2;
  }
  const char* reply = argv[1];
  size_t size = strtoul(argv[2], NULL, 10);

  int in = open(reply, O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail("open");
  struct stat status;
  if (fstat(in, &status) != 0) return Fail("fstat");
  size_t length = (size_t)status.st_size;
  size_t room = length > size ? length : size;
  char* bytes = malloc(room > 0 ? room : 1);
  if (bytes == NULL) return Fail("malloc");
  size_t got = 0;
  while (got < length) {
    ssize_t n = read(in, bytes + got, length - got);
    if (n <= 0) break;
    got += (size_t)n;
  }
  close(in);
  memset(bytes + got, ' ', room - got);

  char provisional[4096];
  snprintf(provisional, sizeof provisional, "%s.floor-new", reply);
  int out = open(provisional, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 0777);
  if (out < 0) return Fail("create");
  size_t written = 0;
  while (written < size) {
    ssize_t n = write(out, bytes + written, size - written);
    if (n <= 0) return Fail("write");
    written += (size_t)n;
  }
  if (fsync(out) != 0) return Fail("fsync");
  if (close(out) != 0) return Fail("close");
  if (rename(provisional, reply) != 0) return Fail("rename");
  char directory[4096];
  snprintf(directory, sizeof directory, "%s", reply);
  char* slash = strrchr(directory, '/');
  if (slash == NULL) {
    strcpy(directory, ".");
  } else if (slash == directory) {
    slash[1] = 0;
  } else {
    *slash = 0;
  }
  int folder = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return Fail("open directory");
  if (fsync(folder) != 0) return Fail("fsync directory");
  close(folder);
  free(bytes);
  return 0;
}
