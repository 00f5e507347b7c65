local flags = {}
local count = 0
for round = 1, 120 do
  for i = 2, 30000 do flags[i] = true end
  count = 0
  for i = 2, 30000 do
    if flags[i] then
      count = count + 1
      for k = i + i, 30000, i do flags[k] = false end
    end
  end
end
io.write("result = ", count, "\n")
