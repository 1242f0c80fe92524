// Starts a child through popen: what check-spawn.sh must catch.
#include <cstdio>

int main() {
    FILE* child = popen("true", "r");
    return child && pclose(child) == 0 ? 0 : 1;
}
