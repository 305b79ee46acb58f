// After a foul: when a quizzer fouled out, announce it ("Foul Out!") and
// take the quizzer out of play (substitute, or switch the seat off).
#pragma once

void HandleFoulOut();
