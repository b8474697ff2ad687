#pragma once

// A schema whose creation spans many pages (a table of 50 rows of 400 characters and an index
// over them), so the creation is many writes long and a kill can land between any two of them.
namespace tessary::test {

inline constexpr int largeSchemaRows = 50;

inline constexpr const char* largeSchema =
    "create table notes (id integer primary key, body text not null);"
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 50) "
    "insert into notes (body) select hex(zeroblob(200)) || i from n;"
    "create index notes_body on notes (body);"
    "pragma user_version = 1;";

} // namespace tessary::test
