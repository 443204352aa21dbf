import { mount_page } from "../../shell/page";
import "../../timers";
import "../../reminders";
import "./app.css";
import { MainWindow } from "./MainWindow";

mount_page(<MainWindow />);
