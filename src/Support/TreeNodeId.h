// TreeNodeId: a node of the main window's tree, held by code that links no
// GUI.  The window converts with wxTreeItemId(id) and item.GetID(); null
// means no node.
#pragma once

using TreeNodeId = void*;
