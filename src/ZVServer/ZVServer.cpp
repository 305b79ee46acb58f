// ZVServer: start-up of the tournament server.
#include <cstdio>

int main()
{
    std::printf("ZVServer\n");
    return 0;
}
