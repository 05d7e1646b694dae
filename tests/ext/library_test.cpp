/*
 * Checks the built extension library from outside and inside. A small ELF reader lists the defined
 * global and weak names in the library's dynamic symbol table, and that list must be exactly the
 * entry. The library is then opened with dlopen and its entry is driven through load,
 * initialize_levels and shutdown. The statically linked entry must ask for the Scene level and
 * register the extension classes only between initialize_levels and shutdown.
 */
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/driver.hpp"
#include "ext/extension.hpp"

namespace corvane::ext {
namespace {

using engine::Driver;
using engine::InitLevel;

// The defined global and weak symbols of a shared library's dynamic symbol table.
std::vector<std::string> exported_symbols(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr header;
    std::memcpy(&header, file.data(), sizeof header);
    // Only 64-bit ELF is read; a 32-bit or non-ELF file yields an empty list, which fails the
    // export test.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return names;
    auto section = [&](size_t i) {
        Elf64_Shdr s{};
        const size_t at = header.e_shoff + i * sizeof(Elf64_Shdr);
        // A header lying past the end of the file stays zeroed, so its type is never SHT_DYNSYM
        // and the loop skips it.
        if (at + sizeof s <= file.size()) std::memcpy(&s, file.data() + at, sizeof s);
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM) continue;
        // The sh_link of a dynamic symbol table names the section that holds its symbol names.
        const Elf64_Shdr strings = section(symbols.sh_link);
        for (size_t at = symbols.sh_offset; at + sizeof(Elf64_Sym) <= symbols.sh_offset + symbols.sh_size;
             at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + at, sizeof sym);
            const int binding = ELF64_ST_BIND(sym.st_info);
            // Undefined imports and local symbols are skipped, which also drops the null symbol at
            // index 0.
            if (sym.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
            // st_name is a byte offset into the string table, and the name runs to its terminating
            // NUL.
            names.emplace_back(file.data() + strings.sh_offset + sym.st_name);
        }
    }
    return names;
}

TEST(SharedLibrary, ExportsOnlyTheEntry) {
    EXPECT_EQ(exported_symbols(CORVANE_EXTENSION_FILE), std::vector<std::string>{"corvane_library_init"});
}

TEST(SharedLibrary, LoadsThroughItsEntry) {
    // RTLD_NOW makes an unresolved symbol fail here rather than at first use.
    void* handle = dlopen(CORVANE_EXTENSION_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto entry = reinterpret_cast<engine::EntryFunction>(dlsym(handle, "corvane_library_init"));
    ASSERT_NE(entry, nullptr);
    {
        Driver driver;
        ASSERT_TRUE(driver.load(entry));
        EXPECT_EQ(driver.initialization().minimum_level, InitLevel::Scene);
        driver.initialize_levels();
        driver.shutdown();
        EXPECT_EQ(driver.errors(), std::vector<std::string>{});
    }
    dlclose(handle);
}

TEST(Extension, EntryAsksForTheSceneLevelAndDoesNothingElse) {
    Driver driver;
    ASSERT_TRUE(driver.load(&corvane_library_init));
    EXPECT_EQ(driver.initialization().minimum_level, InitLevel::Scene);
    // Loading alone registers no classes. They appear after initialize_levels in the order of
    // CorvaneExtension::classes(), and shutdown removes all of them.
    EXPECT_EQ(driver.classes().extension_classes(), std::vector<std::string>{});
    driver.initialize_levels();
    std::vector<std::string> expected;
    for (const engine::ClassHook& hook : CorvaneExtension::classes()) expected.emplace_back(hook.name);
    EXPECT_EQ(driver.classes().extension_classes(), expected);
    driver.shutdown();
    EXPECT_EQ(driver.classes().extension_classes(), std::vector<std::string>{});
    EXPECT_EQ(driver.errors(), std::vector<std::string>{});
}

}  // namespace
}  // namespace corvane::ext
