const A = preload("_preload_cycle_a.ox")
