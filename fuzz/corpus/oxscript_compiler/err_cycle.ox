class A extends B:
	var x
class B extends A:
	var y
