local inside = 0
for y = 0, 399 do
  local ci = y * 2.0 / 400 - 1.0
  for x = 0, 399 do
    local cr = x * 3.0 / 400 - 2.0
    local zr, zi, steps = 0.0, 0.0, 0
    while steps < 100 and zr * zr + zi * zi <= 4.0 do
      zr, zi = zr * zr - zi * zi + cr, 2.0 * zr * zi + ci
      steps = steps + 1
    end
    if steps == 100 then inside = inside + 1 end
  end
end
io.write("result = ", inside, "\n")
