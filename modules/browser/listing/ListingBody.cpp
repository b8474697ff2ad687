/*
 * Derives what a listing screen draws from a few flags and a width, keeping no state of its own.
 */
#include "browser/listing/ListingBody.h"

namespace tessary {

ListingBody listingBody(const ListingBodyInput& input)
{
    if (!input.pageApplied && input.loading)
        return ListingBody::firstLoadSpinner;
    if (input.pageApplied || !input.hasError)
        return input.hasEntries ? ListingBody::entries : ListingBody::empty;
    return ListingBody::error;
}

ListingBody albumListingBody(const ListingBodyInput& input)
{
    // Loading counts only before the first page, so reloading an applied listing does not bring
    // the full spinner back.
    if (!input.pageApplied && input.loading)
        return ListingBody::firstLoadSpinner;
    return input.hasEntries ? ListingBody::entries : ListingBody::empty;
}

bool showsLoadMore(const ListingBodyInput& input) { return input.loading && input.pageApplied; }

int entryGridColumns(double screenWidth)
{
    // The limits themselves belong to the smaller grid: 1200 gives 4 columns, 1000 gives 3 and 600
    // gives 2.
    if (screenWidth > 1200)
        return 5;
    if (screenWidth > 1000)
        return 4;
    if (screenWidth > 600)
        return 3;
    return 2;
}

} // namespace tessary
