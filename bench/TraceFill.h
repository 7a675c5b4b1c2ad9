#pragma once

// The rows ?1..?2-1 of a working trace as one insert…select: one sample a second with readings
// between 1 and 2 V, every seventh above MAX. Fast; what fills a table is not what is measured.
inline constexpr const char* TraceFillSql =
    "with recursive n(i) as (select ?1 union all select i + 1 from n where i + 1 < ?2)"
    " insert into datatemp select i, strftime('%Y/%m/%d %H:%M:%S', '2026-01-02 10:00:00', '+' || i ||"
    " ' seconds'), printf('%.6f V', 1.0 + (i % 1000) / 1000.0), '50.01 kHz', case when i % 7 = 0 then '1'"
    " else '0' end, '', i, 1 from n";
