// libFuzzer target: arbitrary bytes as a preferences file (and, from the input's first byte, as its
// backup), opened by Prefs::open, changed and saved, then opened again. The files live in a folder
// under /dev/shm (else the temporary folder) made once at start-up.
//
// What must hold: nothing crashes or throws; a preferences instance that saved reads back what it
// saved; a good backup is never replaced by something that does not parse; no temporary file is
// left behind.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/log.h"
#include "engine/prefs.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
    fs::path dir;
    Setup() {
        fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string tmpl = (base / "lifesim-fuzz-prefs-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            std::perror("fuzz_prefs: mkdtemp");
            std::abort();
        }
        dir = tmpl;
        lifesim::log::configure(
            {.to_stderr = false, .file = "", .min_level = lifesim::log::Level::debug, .capture = false});
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void write(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using lifesim::Prefs;
    Setup& s = setup();
    std::error_code ec;
    for (auto& e : fs::directory_iterator(s.dir, ec)) fs::remove_all(e.path(), ec);
    const fs::path file = s.dir / "prefs.json";
    const fs::path backup = s.dir / "prefs.json.bak";
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // First byte: 0 = no backup, 1 = a good backup, 2 = the same bytes as backup, else no file at all
    // but a backup of the rest.
    const uint8_t mode = size > 0 ? data[0] % 4 : 0;
    if (size > 0) bytes.remove_prefix(1);
    if (mode == 1) write(backup, "{\"openlevel\": 3}");
    if (mode == 2) write(backup, bytes);
    if (mode == 3)
        write(backup, bytes);
    else
        write(file, bytes);
    const std::string good_backup = mode == 1 ? read(backup) : "";

    {
        Prefs p = Prefs::open(file);
        (void)p.entries();
        p.set_int("fuzz", 7);
        const bool saved = p.last_error().empty();
        if (saved && Prefs::open(file).get_int("fuzz") != 7) std::abort();
    }
    if (mode == 1 && read(backup) != good_backup && Prefs::open(backup).last_error() != "") std::abort();
    for (auto& e : fs::directory_iterator(s.dir, ec))
        if (e.path().filename().string().find(".tmp.") != std::string::npos) std::abort();
    return 0;
}
