// Prints the application/x-www-form-urlencoded form of its one argument (its bytes as given), followed by a
// newline: the browser tests encode targets with the program's own serializer through it.
#include <cstdio>
#include <string>

#include "url/url.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: form_urlencode_tool TEXT\n", stderr);
        return 2;
    }
    const std::string encoded = vesk::url::form_urlencode(argv[1]);
    std::printf("%s\n", encoded.c_str());
    return 0;
}
