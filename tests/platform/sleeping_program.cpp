// A program that keeps running until it is ended: the installed program that
// is running while an upgrade replaces it.
#include <windows.h>

int main() {
    Sleep(120000);
    return 0;
}
