1= 2 and nint(@"a/l"s,evb .1, 4.5, /"s\t\uDDDD0041"]:
		print(@"OO:OOOOOOOOOOOOOOOOOOOOOOOOOO:OOOOOOOOOOOOOOOOOOa/b" 4.5, /"s\t\u0041"]:
		print(@"OO:¹°OOOOOOteremote fun = (acf 0, b :?OO'/b"returVnceo tr3(;:
	if A ?= 2 and nint(@"a/b", selv.xÿÿÿÿÿextends Nodiÿÿÿÿÿÿÿn	print(@"¿ÿet