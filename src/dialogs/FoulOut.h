// After a foul: when a quizzer fouled out, announce it ("Foul Out!") and
// take the quizzer out of play (substitute, or switch the seat off).
#pragma once

// The caller cleared the controller's foul-out state before the foul was
// recorded.  Afterwards the state is clear again, every event is replayed,
// the seats are enabled anew and the room window is repainted, whether or
// not a foul-out happened.
void HandleFoulOut();
