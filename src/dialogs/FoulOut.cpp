#include "FoulOut.h"

void HandleFoulOut()
{
}
