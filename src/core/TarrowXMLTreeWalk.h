#ifndef TARROW_CORE_TARROWXMLTREEWALK_H
#define TARROW_CORE_TARROWXMLTREEWALK_H

#include "core/TarrowArray.h"
#include "core/TarrowXMLDataNode.h"

// What a tree walk does after entering a node.
enum TarrowXMLWalkStep {
    TARROW_WALK_INTO,   // walk the node's children, then leave it
    TARROW_WALK_OVER,   // go on with the next sibling; the node is not left
    TARROW_WALK_STOP    // end the walk
};

// Walks root and its subtree depth first with a stack of its own, so a tree
// of any depth is walked in constant call depth. visitor.Enter(node, depth)
// sees each node before its children (root at depth 0, never its siblings);
// visitor.Leave(node, depth) runs after the children of a node entered with
// TARROW_WALK_INTO. Value nodes have no children to walk. Returns 1, or 7
// when the stack cannot grow (the walk then ends where it was).
template <typename Visitor>
TarrowResult TE_WalkXMLTree(const CTarrowXMLDataNode* root, Visitor& visitor) {
    if (!root) {
        return TARROW_OK;
    }
    CTarrowArray<const CTarrowXMLDataNode*> open;   // the entered nodes above the next one
    const CTarrowXMLDataNode* node = root;
    for (;;) {
        if (node) {
            const int step = visitor.Enter(node, open.count);
            if (step == TARROW_WALK_STOP) {
                return TARROW_OK;
            }
            if (step == TARROW_WALK_INTO) {
                if (open.Add(node) != TARROW_OK) {
                    return TARROW_ERR_MEMORY;
                }
                node = node->GetFirstChild();
                continue;
            }
            node = open.count > 0 ? node->GetNextSibling() : nullptr;
        } else {
            if (open.count == 0) {
                return TARROW_OK;
            }
            const CTarrowXMLDataNode* done = open.items[--open.count];
            visitor.Leave(done, open.count);
            node = open.count > 0 ? done->GetNextSibling() : nullptr;
        }
        if (!node && open.count == 0) {
            return TARROW_OK;
        }
    }
}

#endif
