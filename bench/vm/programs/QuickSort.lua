local data, lows, highs = {}, {}, {}
local parts, swaps, inOrder, checksum = 0, 0, 0, 0
local n = 30000
local seed = 5
for round = 1, 8 do
  for i = 0, n - 1 do
    seed = (seed * 75 + 74) % 65537
    data[i] = seed % 10000
  end
  -- quicksort with a stack of parts still to sort
  local top = 0
  lows[0], highs[0] = 0, n - 1
  while top >= 0 do
    local low, high = lows[top], highs[top]
    top = top - 1
    while low < high do
      parts = parts + 1
      local pivot = data[(low + high) // 2]
      local i, j = low, high
      while i <= j do
        while data[i] < pivot do i = i + 1 end
        while data[j] > pivot do j = j - 1 end
        if i <= j then
          data[i], data[j] = data[j], data[i]
          swaps = swaps + 1
          i = i + 1
          j = j - 1
        end
      end
      -- the larger part waits on the stack, the smaller goes on now
      top = top + 1
      if j - low < high - i then
        lows[top], highs[top] = i, high
        high = j
      else
        lows[top], highs[top] = low, j
        low = i
      end
    end
  end
  for i = 1, n - 1 do
    if data[i - 1] <= data[i] then inOrder = inOrder + 1 end
  end
  checksum = (checksum * 7 + data[n // 3] + data[n - 1]) % 1000003
end
print("parts = " .. parts)
print("swaps = " .. swaps)
print("inOrder = " .. inOrder)
print("checksum = " .. checksum)
