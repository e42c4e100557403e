// Writes N cases as vilo-calc CSV to standard output: the default tables' names, numbers
// that vary from row to row, every tenth case without a floor structure.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    // Without an argument a million cases are written; std::atoll yields 0 for text that is not a
    // number, and then only the header is written.
    const long long count = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const char* const cities[] = {"Stockholm", "Malmo", "Lund", "Kiruna", "Gothenburg"};
    const char* const floors[] = {"No floor covering", "PVC sheet glued (2 mm)"};
    std::string out;
    out.reserve(1 << 20);
    out +=
        "city,concrete,insulation,soil,floor,indoor_temp,moisture_supplement,length,width,concrete_thickness,"
        "insulation_thickness,floor_structure,vapour_barrier\n";
    char line[512];
    for (long long i = 0; i < count; ++i) {
        const bool floor = i % 10 != 0;
        // Case 0 traced: Stockholm, no floor name, 18.0, 4, 12.5, 10, 0.1, 0.05, structure 0,
        // barrier 1.
        const int n = std::snprintf(line, sizeof line,
                                    "%s,Concrete w/c 0.40,EPS 80 (expanded polystyrene),Clay or silt,%s,%d.%d,4,%lld."
                                    "5,10,0.%d,0.%02d,%d,%d\n",
                                    cities[i % 5], floor ? floors[i % 2] : "", 18 + int(i % 5), int(i % 10),
                                    12 + i % 40, 1 + int(i % 3), 5 + int(i % 30), floor ? 1 : 0, int(i % 3 == 0));
        out.append(line, static_cast<std::size_t>(n));
        // Each line is under 512 bytes, so flushing above 1 MiB less 512 keeps the string within
        // its reserved megabyte.
        if (out.size() > (1 << 20) - 512) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    // A failed final flush shows as exit status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
