#pragma once

namespace tessary {

// What the listing area of a browser screen shows.
enum class ListingBody { firstLoadSpinner, entries, empty, error };

// The listing's state as the body reads it from the browser state. pageApplied, not the page
// info's current page, tells a first load from a next one: remote, recent, trash, album and
// shared listings never set a current page.
struct ListingBodyInput {
    bool pageApplied = false;
    bool loading = false;
    bool hasError = false;
    bool hasEntries = false;
};

// The first load shows the spinner; once a page is in (or while there is no error) the entries or
// the empty view; a failure before any page shows the error view. So a later page that fails
// keeps the entries on screen.
ListingBody listingBody(const ListingBodyInput& input);
// The albums' body: no error state.
ListingBody albumListingBody(const ListingBodyInput& input);
// The spinner below the entries while a next page loads.
bool showsLoadMore(const ListingBodyInput& input);

// The grid's column count for a screen of that width: 5 above 1200, 4 above 1000, 3 above 600,
// else 2.
int entryGridColumns(double screenWidth);

} // namespace tessary
