class A extends B:
	var a = 1

class B extends A:
	var b = 2
