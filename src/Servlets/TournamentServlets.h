// The servlets of the tournament server's URL interface, in the order the
// tournament controller registers them.
#pragma once

#include <vector>

#include "TournamentController.h"

std::vector<ServletRegistration> TournamentServletTable();
