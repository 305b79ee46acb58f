// The room window of the Wesleyan rule set: the Nazarene window without its
// server features (no Info, Msg, clock, heartbeat, recording), with a
// Substitution button, a yellow fourth team colour, one timer step per
// event, the key 5 as No Jump and the beep sound instead of the kernel beep.
#pragma once

#include "NazareneView.h"

class WesleyanView : public NazareneView
{
public:
    WesleyanView(const wxString& title, int x, int y, int width, int height);

    void SetDemo(bool on) override { demoMode = on; }
    void ShowHeaders() override { NazareneView::ShowHeaders(); }
};
