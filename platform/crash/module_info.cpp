/*
 * Names the module, section and function that a code address belongs to. DescribeAddress asks the
 * dynamic linker which loaded object holds the address, turns it into the address used inside the
 * module's file, and looks that up in the file's section and symbol tables. The file is read piece
 * by piece into fixed-size buffers, and ElfFile closes it on return. When the file yields no
 * function name, the dynamic linker's nearest symbol serves instead.
 */
#include "platform/crash/module_info.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include "platform/crash/safe_format.h"

namespace crash {

namespace {

char g_programPath[512];

// Bounds that keep a damaged module file from costing time.
constexpr size_t kMaxSections = 65535;
constexpr size_t kMaxSymbols = 8u << 20;
// 128 symbols of 24 bytes put 3 KiB on the stack, which may be a signal handler's.
constexpr size_t kSymbolChunk = 128;
static_assert(sizeof(void*) == 8, "the symbol reader knows 64-bit modules");

bool ReadAt(int file, void* into, size_t length, uint64_t offset)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = pread(file, static_cast<char*>(into) + done, length - done,
                                static_cast<off_t>(offset + done));
        // Zero means the file ended early, which counts as failure just as an error does; a short
        // read goes on from done.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

struct ElfFile {
    int file = -1;
    ElfW(Ehdr) header{};

    bool Open(const char* path)
    {
        file = open(path, O_RDONLY | O_CLOEXEC);
        if (file < 0) return false;
        if (!ReadAt(file, &header, sizeof header, 0)) return false;
        const unsigned char* id = header.e_ident;
        return id[EI_MAG0] == ELFMAG0 && id[EI_MAG1] == ELFMAG1 && id[EI_MAG2] == ELFMAG2 &&
               id[EI_MAG3] == ELFMAG3 && header.e_shentsize == sizeof(ElfW(Shdr)) &&
               header.e_shnum <= kMaxSections;
    }
    ~ElfFile()
    {
        if (file >= 0) close(file);
    }
    bool Section(unsigned index, ElfW(Shdr)& out) const
    {
        return index < header.e_shnum &&
               ReadAt(file, &out, sizeof out, header.e_shoff + uint64_t{index} * sizeof out);
    }
};

void FindSection(const ElfFile& elf, uintptr_t linkAddress, AddressInfo& out)
{
    ElfW(Shdr) section{};
    for (unsigned i = 1; i < elf.header.e_shnum; ++i) {
        if (!elf.Section(i, section)) return;
        if (!(section.sh_flags & SHF_ALLOC) || section.sh_size == 0) continue;
        // Compared by distance, so a huge sh_addr + sh_size from a damaged file cannot wrap. For a
        // section at 0x1000 of size 0x500, address 0x1234 gives offset 0x234.
        if (linkAddress >= section.sh_addr && linkAddress - section.sh_addr < section.sh_size) {
            out.section = i;
            out.offset = linkAddress - section.sh_addr;
            return;
        }
    }
}

bool FindSymbolTable(const ElfFile& elf, ElfW(Shdr)& symbols, ElfW(Shdr)& names)
{
    for (unsigned i = 1; i < elf.header.e_shnum; ++i) {
        if (!elf.Section(i, symbols)) return false;
        // sh_link of a symbol table is the index of the section that holds its names. A stripped
        // module has no such table, and the search ends with false.
        if (symbols.sh_type == SHT_SYMTAB && symbols.sh_entsize == sizeof(ElfW(Sym)))
            return elf.Section(symbols.sh_link, names) && names.sh_type == SHT_STRTAB;
    }
    return false;
}

void FindFunction(const ElfFile& elf, uintptr_t linkAddress, AddressInfo& out)
{
    ElfW(Shdr) symbols{};
    ElfW(Shdr) names{};
    if (!FindSymbolTable(elf, symbols, names)) return;
    size_t count = symbols.sh_size / sizeof(ElfW(Sym));
    if (count > kMaxSymbols) count = kMaxSymbols;
    ElfW(Sym) chunk[kSymbolChunk];
    for (size_t first = 0; first < count; first += kSymbolChunk) {
        const size_t n = count - first < kSymbolChunk ? count - first : kSymbolChunk;
        if (!ReadAt(elf.file, chunk, n * sizeof(ElfW(Sym)), symbols.sh_offset + first * sizeof(ElfW(Sym))))
            return;
        for (size_t i = 0; i < n; ++i) {
            const ElfW(Sym)& s = chunk[i];
            if (ELF64_ST_TYPE(s.st_info) != STT_FUNC || s.st_shndx == SHN_UNDEF) continue;
            // A symbol without a size matches only its exact start address.
            if (linkAddress < s.st_value || linkAddress - s.st_value >= (s.st_size ? s.st_size : 1)) continue;
            if (s.st_name >= names.sh_size) return;
            // The length of the name is not stored, so as much as fits is read. The name's own
            // terminator ends it before whatever follows, and a longer name is cut.
            const size_t room = names.sh_size - s.st_name < sizeof out.symbol - 1
                                    ? names.sh_size - s.st_name
                                    : sizeof out.symbol - 1;
            if (!ReadAt(elf.file, out.symbol, room, names.sh_offset + s.st_name)) {
                // A read that broke off may have left part of a name; clearing it lets
                // DescribeAddress fall back on the dynamic linker's.
                out.symbol[0] = '\0';
                return;
            }
            out.symbol[room] = '\0';
            out.displacement = linkAddress - s.st_value;
            return;
        }
    }
}

}  // namespace

void NoteProgramPath()
{
    // readlink adds no terminator, hence the spare byte; on failure the path becomes empty.
    const ssize_t n = readlink("/proc/self/exe", g_programPath, sizeof g_programPath - 1);
    g_programPath[n > 0 ? n : 0] = '\0';
}

const char* ProgramPath()
{
    return g_programPath;
}

bool DescribeAddress(uintptr_t address, AddressInfo& out)
{
    out = AddressInfo{};
    Dl_info info{};
    link_map* map = nullptr;
    if (!dladdr1(reinterpret_cast<void*>(address), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ||
        !map)
        return false;
    // The dynamic linker gives the main program an empty name.
    const bool program = !map->l_name || !map->l_name[0];
    // readlink may run in a handler, so a caller that never noted the path still gets it.
    if (program && !g_programPath[0]) NoteProgramPath();
    SafeCopy(out.module, sizeof out.module, program ? g_programPath : map->l_name);
    out.moduleBase = reinterpret_cast<uintptr_t>(info.dli_fbase);
    // l_addr is the load bias: with 0x7f0000000000, address 0x7f0000001234 becomes 0x1234, the
    // value the file's tables use.
    const uintptr_t linkAddress = address - map->l_addr;
    ElfFile elf;
    if (elf.Open(out.module)) {
        FindSection(elf, linkAddress, out);
        FindFunction(elf, linkAddress, out);
    }
    if (!out.symbol[0] && info.dli_sname && info.dli_saddr) {
        SafeCopy(out.symbol, sizeof out.symbol, info.dli_sname);
        out.displacement = address - reinterpret_cast<uintptr_t>(info.dli_saddr);
    }
    return true;
}

}  // namespace crash
