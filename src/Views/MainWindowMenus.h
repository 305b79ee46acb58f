// Pop-up menus of the main window's tree and grid, built from a table.
#pragma once

#include <initializer_list>

#include <wx/menu.h>

namespace mainwindow {

struct MenuItem {
    const char* label;
    const char* help;
    int id;   // 0: a separator
};

inline wxMenu* MakeMenu(const char* title, std::initializer_list<MenuItem> items)
{
    auto* menu = new wxMenu(title);
    for (const MenuItem& i : items) {
        if (i.id == 0)
            menu->AppendSeparator();
        else
            menu->Append(i.id, i.label, i.help);
    }
    return menu;
}

} // namespace mainwindow
