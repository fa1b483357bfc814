/*
 * Inserts into an AVL tree recursively: InsertNode picks a side by key order, and InsertRight or
 * InsertLeft adjust the node's balance on the way back up, rotating when it reaches plus or minus
 * 2. Each answers whether its subtree grew taller, which decides whether the parent's balance
 * changes.
 */
#include "CMapCore.h"

#include <algorithm>

bool CMapCore::InsertNode(CMapNode** slot, CMapNode* node, KeyOrder order) noexcept
{
    CMapNode* here = *slot;
    if (here == nullptr) {
        *slot = node;
        return true;
    }
    const int side = order(node, here);
    if (side > 0)
        return InsertRight(slot, node, order);
    if (side < 0)
        return InsertLeft(slot, node, order);
    return false;
}

bool CMapCore::InsertRight(CMapNode** slot, CMapNode* node, KeyOrder order) noexcept
{
    CMapNode* here = *slot;
    if (!InsertNode(&here->right, node, order))
        return false;
    // Old balance 0: the subtree grew taller. Old -1: now 0, height unchanged.
    const SInt32 old = here->balance++;
    if (old == 0)
        return true;
    if (here->balance == 2) {
        // A left-leaning right child needs a double rotation: rotate it right first, then this
        // node left.
        if (here->right != nullptr && here->right->balance == -1)
            RotateRight(&here->right);
        RotateLeft(slot);
    }
    return false;
}

bool CMapCore::InsertLeft(CMapNode** slot, CMapNode* node, KeyOrder order) noexcept
{
    CMapNode* here = *slot;
    if (!InsertNode(&here->left, node, order))
        return false;
    const SInt32 old = here->balance--;
    if (old == 0)
        return true;
    if (here->balance == -2) {
        if (here->left != nullptr && here->left->balance == 1)
            RotateLeft(&here->left);
        RotateRight(slot);
    }
    return false;
}

void CMapCore::RotateRight(CMapNode** slot) noexcept
{
    CMapNode* n = *slot;
    CMapNode* l = n->left;
    *slot = l;
    n->left = l->right;
    l->right = n;
    n->balance = n->balance + 1 - std::min(l->balance, 0);
    l->balance = l->balance + 1 + std::max(n->balance, 0);
}

void CMapCore::RotateLeft(CMapNode** slot) noexcept
{
    CMapNode* n = *slot;
    CMapNode* r = n->right;
    *slot = r;
    n->right = r->left;
    r->left = n;
    // Example: n at +2 with r at +1 ends with both at 0.
    n->balance = n->balance - 1 - std::max(r->balance, 0);
    r->balance = r->balance - 1 + std::min(n->balance, 0);
}
