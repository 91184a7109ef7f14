// A small program that a release ships rebuilt: its two builds differ by one
// compile definition, which changes a text and a little code, as a fix does.
#include <cstdio>
#include <cstring>

namespace {

#if REBUILT_PROGRAM_BUILD == 1
constexpr char kGreeting[] = "rebuilt program, first build";
int Score(const char* word) { return static_cast<int>(std::strlen(word)); }
#else
constexpr char kGreeting[] = "rebuilt program, second build, with a fix";
int Score(const char* word) {
    int score = 0;
    for (const char* c = word; *c; ++c) score += *c == ' ' ? 0 : 1;
    return score;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    std::printf("%s\n", kGreeting);
    int total = 0;
    for (int i = 1; i < argc; ++i) total += Score(argv[i]);
    std::printf("%d\n", total);
    return 0;
}
