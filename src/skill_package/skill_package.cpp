// skill package check
