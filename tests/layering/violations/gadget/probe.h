#pragma once

// A folder the table has no row for.
