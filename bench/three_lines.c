/* The floor a two-argument run is measured against: a static C program
   that writes the same three lines and ends. */
#include <unistd.h>

int main(void) {
    static const char banner[] = "Quenvalev0.1.0 by the Quenvale developers\n";
    static const char heading[] = "\xe7\x94\x9f\xe6\x88\x90\xe7\x9a\x84\xe5\x88\x86\xe5\x8f\x91\xe5\xaf\x86\xe7\xa0\x81\xe4\xb8\xba:\n";
    static const char password[] = "BTf8R%Bcs!mWd~q!\n";
    if (write(1, banner, sizeof banner - 1) < 0 || write(1, heading, sizeof heading - 1) < 0 ||
        write(1, password, sizeof password - 1) < 0) {
        return 1;
    }
    return 0;
}
