/*
 * Builds the Wesleyan room window on NazareneView, passing true ahead of its title and geometry.
 */
#include "WesleyanView.h"

WesleyanView::WesleyanView(const wxString& title, int x, int y, int width, int height)
    : NazareneView(true, title, x, y, width, height)
{
}
