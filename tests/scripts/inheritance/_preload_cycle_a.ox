const B = preload("_preload_cycle_b.ox")
