// Creates the benchmark trees: gen-tree nested ROOT FILES | gen-tree flat DIR FILES
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static const char* kNames[] = {"report", "photo", "notes", "qtdesign", "main", "index", "data", "Readme", "build", "archive"};
static const char* kExts[] = {".txt", ".jpg", ".pdf", ".cpp", ".h", ".md", ".json", ".zip"};

static void Touch(const std::string& path, long n) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) { if (errno != EEXIST) std::perror(path.c_str()); return; }
    // A few bytes of varying length so sizes differ.
    char buf[64];
    int len = std::snprintf(buf, sizeof buf, "%ld\n", n * 7919);
    if (::write(fd, buf, static_cast<size_t>(len)) < 0) std::perror(path.c_str());
    ::close(fd);
}

static std::string FileName(long i) {
    return std::string(kNames[i % 10]) + "_" + std::to_string(i) + kExts[(i / 10) % 8];
}

int main(int argc, char** argv) {
    if (argc != 4) { std::fprintf(stderr, "usage: gen-tree nested|flat DIR FILES\n"); return 2; }
    std::string mode = argv[1], root = argv[2];
    long files = std::atol(argv[3]);
    ::mkdir(root.c_str(), 0755);
    if (mode == "flat") {
        for (long i = 0; i < files; ++i) Touch(root + "/" + FileName(i), i);
        return 0;
    }
    // Nested: 3 levels of 10 folders (some hidden) with files spread over the leaves and inner folders.
    const long perFolder = 50;
    long made = 0, folder = 0;
    while (made < files) {
        long a = folder % 10, b = (folder / 10) % 10, c = (folder / 100) % 10, d = folder / 1000;
        std::string dir = root + "/d" + std::to_string(d);
        ::mkdir(dir.c_str(), 0755);
        dir += (a == 7 ? "/.hidden" : "/sub") + std::to_string(a); ::mkdir(dir.c_str(), 0755);
        dir += "/lvl" + std::to_string(b); ::mkdir(dir.c_str(), 0755);
        dir += "/leaf" + std::to_string(c); ::mkdir(dir.c_str(), 0755);
        for (long i = 0; i < perFolder && made < files; ++i, ++made) Touch(dir + "/" + FileName(made), made);
        ++folder;
    }
    return 0;
}
