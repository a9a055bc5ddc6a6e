// Placeholder translation unit; removed when the subsystem's sources land.
