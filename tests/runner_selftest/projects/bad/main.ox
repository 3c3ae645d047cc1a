# fake exit: 1
