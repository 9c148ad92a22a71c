// Creates the benchmark trees: gen-tree nested|flat DIR FILES [LINK_EVERY]
// With LINK_EVERY, every LINK_EVERY-th file also gets a link beside it ("lnk_" and its name),
// so the tools compared must count links to files as the pane lists them.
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

static long linkEvery = 0;

static void Touch(const std::string& path, long n) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) { if (errno != EEXIST) std::perror(path.c_str()); return; }
    // A few bytes of varying length so sizes differ.
    char buf[64];
    int len = std::snprintf(buf, sizeof buf, "%ld\n", n * 7919);
    if (::write(fd, buf, static_cast<size_t>(len)) < 0) std::perror(path.c_str());
    ::close(fd);
    if (linkEvery > 0 && n % linkEvery == linkEvery - 1) {
        const size_t slash = path.rfind('/');
        const std::string name = path.substr(slash + 1);
        if (::symlink(name.c_str(), (path.substr(0, slash + 1) + "lnk_" + name).c_str()) != 0 && errno != EEXIST) std::perror(path.c_str());
    }
}

static std::string FileName(long i) {
    return std::string(kNames[i % 10]) + "_" + std::to_string(i) + kExts[(i / 10) % 8];
}

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) { std::fprintf(stderr, "usage: gen-tree nested|flat DIR FILES [LINK_EVERY]\n"); return 2; }
    std::string mode = argv[1], root = argv[2];
    long files = std::atol(argv[3]);
    if (argc == 5) linkEvery = std::atol(argv[4]);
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
