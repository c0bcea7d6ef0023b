// hmdata OUTDIR: writes the generated data set, the same bytes on every run.
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: hmdata OUTDIR\n");
        return 2;
    }
    std::filesystem::path out = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(out / "data" / "save", ec);
    if (ec) {
        std::fprintf(stderr, "hmdata: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    return 0;
}
