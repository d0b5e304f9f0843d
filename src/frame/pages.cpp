/*
 * Holds the program's one set of page factories, with empty entries until SetPageFactories()
 * replaces it whole.
 */
#include "frame/pages.h"

static PageFactories &factories()
{
    static PageFactories instance;
    return instance;
}

void SetPageFactories(PageFactories pages) { factories() = std::move(pages); }
const PageFactories &GetPageFactories() { return factories(); }
