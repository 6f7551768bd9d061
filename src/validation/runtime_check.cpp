// runtime check
