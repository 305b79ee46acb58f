/*
 * Returns the installed theRoomView, or else one static NullRoomView shared by every caller.
 */
#include "RoomView.h"

RoomView* theRoomView = nullptr;

RoomView& RoomViewOrNull()
{
    static NullRoomView nullView;
    return theRoomView ? *theRoomView : nullView;
}
